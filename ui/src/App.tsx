import {
  Bell,
  Camera,
  FolderOpen,
  Hash,
  Keyboard,
  Minimize2,
  RotateCcw,
  Save,
  Settings as Gear,
  X,
} from 'lucide-preact';
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import catUrl from './assets/ZEFUCat.png';
import { hotkeyFromKeyPress } from './hotkey_keys';
import { invokeCommand } from './invoke';
import { defaultSettings, settingsFromReply, type Settings } from './settings';

type Panel = 'settings' | 'running';

async function showAlert(text: string): Promise<void> {
  try {
    // Loading the dialog interface routes the alert to a native message box.
    await import('./shell/dialog');
  } catch {
    // The web view's own alert still tells the user.
  }
  window.alert(text);
}

async function pickFolder(): Promise<string | null> {
  const { open } = await import('./shell/dialog');
  return open({ directory: true, multiple: false });
}

function OptionCard(props: {
  name: string;
  checked: boolean;
  onSelect: () => void;
  title: string;
  note: string;
}) {
  return (
    <label class={props.checked ? 'option-card selected' : 'option-card'}>
      <input type="radio" name={props.name} checked={props.checked} onChange={props.onSelect} />
      <span class="option-title">{props.title}</span>
      <span class="option-note">{props.note}</span>
    </label>
  );
}

function SettingGroup(props: { icon: ComponentChildren; label: string; children: ComponentChildren }) {
  return (
    <div class="setting-group">
      <div class="setting-label">
        {props.icon} {props.label}
      </div>
      {props.children}
    </div>
  );
}

export function App() {
  const [panel, setPanel] = useState<Panel>('settings');
  const [lastSaved, setLastSaved] = useState('');
  const [form, setForm] = useState<Settings>({ ...defaultSettings });

  const update = (changes: Partial<Settings>) => setForm((old) => ({ ...old, ...changes }));

  const capture = async () => {
    const path = await invokeCommand('take_screenshot');
    if (typeof path === 'string' && path !== '') setLastSaved(path);
  };

  useEffect(() => {
    let active = true;
    invokeCommand('load_settings').then((reply) => {
      const loaded = settingsFromReply(reply);
      if (loaded && active) setForm(loaded);
    });

    const blockMenu = (event: Event) => event.preventDefault();
    document.addEventListener('contextmenu', blockMenu);

    let unlisten: (() => Promise<void>) | undefined;
    import('./shell/event')
      .then(({ listen }) => listen('trigger-screenshot', () => void capture()))
      .then((stop) => {
        if (active) unlisten = stop;
        else stop().catch(() => {});
      })
      .catch(() => {
        // Without the listener, captures from the tray simply do not reach the page.
      });

    return () => {
      active = false;
      document.removeEventListener('contextmenu', blockMenu);
      unlisten?.().catch(() => {});
    };
  }, []);

  const saveAndStart = async () => {
    if (form.save_path.trim() === '') {
      await showAlert('请先设置保存目录');
      return;
    }
    const settings: Settings = {
      hotkey: form.hotkey,
      naming_mode: form.naming_mode,
      prefix: form.prefix,
      counter_reset: form.counter_reset,
      show_notification: form.show_notification,
      save_path: form.save_path,
    };
    await invokeCommand('save_settings', { settings });
    await invokeCommand('register_hotkey', { hotkey: form.hotkey });
    setPanel('running');
  };

  const choose = async () => {
    try {
      const chosen = await pickFolder();
      if (typeof chosen === 'string') update({ save_path: chosen });
    } catch (error) {
      console.error('Failed to pick folder:', error);
    }
  };

  const quit = () => void invokeCommand('quit_app');

  const onHotkeyKeyDown = (event: KeyboardEvent) => {
    event.preventDefault();
    const hotkey = hotkeyFromKeyPress(event);
    if (hotkey !== undefined) update({ hotkey });
  };

  // Typing, pasting or dropping text never changes the field; only key presses do.
  const onHotkeyInput = (event: Event) => {
    (event.currentTarget as HTMLInputElement).value = form.hotkey;
  };

  if (panel === 'running') {
    return (
      <div class="container">
        <div class="panel running-panel">
          <img class="running-logo" src={catUrl} alt="ZEFU" />
          <h1 class="running-title">ZEFU截图运行中</h1>
          <p class="running-text">
            {'按 '}
            <kbd class="key-cap">{form.hotkey}</kbd>
            {' 或点击下方按钮进行截图'}
          </p>
          {lastSaved !== '' && <p class="last-saved">{'上次保存: ' + lastSaved}</p>}
          <div class="running-buttons">
            <button type="button" class="btn btn-primary" onClick={() => void capture()}>
              <Camera size={18} />
              立即截图
            </button>
            <button type="button" class="btn btn-primary" onClick={() => void invokeCommand('hide_window')}>
              <Minimize2 size={18} />
              最小化到托盘
            </button>
            <button type="button" class="btn btn-outline" onClick={() => setPanel('settings')}>
              <Gear size={18} />
              打开设置
            </button>
            <button type="button" class="btn btn-exit" onClick={quit}>
              退出程序
            </button>
          </div>
        </div>
      </div>
    );
  }

  return (
    <div class="container">
      <div class="panel settings-panel">
        <header class="settings-header">
          <div class="title-block">
            <img class="header-logo" src={catUrl} alt="ZEFU" />
            <div>
              <h1 class="title">ZEFU截图</h1>
              <p class="subtitle">软件功能：快捷截图自动保存的效率工具</p>
            </div>
          </div>
          <div class="header-buttons">
            <button type="button" class="btn header-btn btn-primary" onClick={() => void saveAndStart()}>
              <Save size={16} />
              保存并开始
            </button>
            <button type="button" class="btn header-btn btn-exit" onClick={quit}>
              <X size={16} />
              退出程序
            </button>
          </div>
        </header>

        <div class="settings-content">
          <SettingGroup icon={<Keyboard size={14} />} label="快捷键">
            <input
              type="text"
              class="text-field hotkey-field"
              value={form.hotkey}
              placeholder="点击这里后按下快捷键组合"
              onKeyDown={onHotkeyKeyDown}
              onInput={onHotkeyInput}
            />
            <p class="hint">点击输入框，同时按下你想要的快捷键组合（如 Alt+Shift+S）</p>
          </SettingGroup>

          <SettingGroup icon={<Hash size={16} />} label="命名方式">
            <div class="option-cards">
              <OptionCard
                name="naming_mode"
                checked={form.naming_mode === 'number'}
                onSelect={() => update({ naming_mode: 'number' })}
                title="纯数字"
                note="1, 2, 3..."
              />
              <OptionCard
                name="naming_mode"
                checked={form.naming_mode === 'prefix'}
                onSelect={() => update({ naming_mode: 'prefix' })}
                title="自定义前缀"
                note="教程_1, 笔记_001"
              />
            </div>
            {form.naming_mode === 'prefix' && (
              <input
                type="text"
                class="text-field prefix-field"
                value={form.prefix}
                placeholder="输入前缀，例如: 教程_"
                onInput={(event) => update({ prefix: event.currentTarget.value })}
              />
            )}
          </SettingGroup>

          <SettingGroup icon={<RotateCcw size={16} />} label="计数规则">
            <div class="option-cards">
              <OptionCard
                name="counter_reset"
                checked={form.counter_reset === 'session'}
                onSelect={() => update({ counter_reset: 'session' })}
                title="每次重置"
                note="打开软件从1开始"
              />
              <OptionCard
                name="counter_reset"
                checked={form.counter_reset === 'permanent'}
                onSelect={() => update({ counter_reset: 'permanent' })}
                title="永久累加"
                note="不重置计数器"
              />
            </div>
          </SettingGroup>

          <SettingGroup icon={<Bell size={16} />} label="截图后提示">
            <div class="option-cards">
              <OptionCard
                name="show_notification"
                checked={form.show_notification === true}
                onSelect={() => update({ show_notification: true })}
                title="气泡提示"
                note="右下角弹窗"
              />
              <OptionCard
                name="show_notification"
                checked={form.show_notification === false}
                onSelect={() => update({ show_notification: false })}
                title="静默保存"
                note="不提示"
              />
            </div>
          </SettingGroup>

          <SettingGroup icon={<FolderOpen size={14} />} label="保存目录">
            <div class="folder-row">
              <input
                type="text"
                class="text-field"
                value={form.save_path}
                placeholder="请选择保存目录"
                onInput={(event) => update({ save_path: event.currentTarget.value })}
              />
              <button type="button" class="btn choose-btn" onClick={() => void choose()}>
                选择
              </button>
            </div>
          </SettingGroup>
        </div>
      </div>
    </div>
  );
}
