import { Bell, FolderOpen, Hash, Keyboard, RotateCcw, Save, X } from 'lucide-preact';
import type { ComponentChildren } from 'preact';
import catUrl from './assets/ZEFUCat.png';
import { ChoiceGroup, type Choice } from './choice_group';
import { HotkeyField } from './hotkey_field';
import { invokeCommand } from './invoke';
import type { Settings } from './settings';
import type { UpdateSettings } from './use_loaded_settings';

const kNamingModes: readonly Choice<string>[] = [
  { value: 'number', title: '纯数字', note: '1, 2, 3...' },
  { value: 'prefix', title: '自定义前缀', note: '教程_1, 笔记_001' },
];
const kCounterRules: readonly Choice<string>[] = [
  { value: 'session', title: '每次重置', note: '打开软件从1开始' },
  { value: 'permanent', title: '永久累加', note: '不重置计数器' },
];
const kNotifications: readonly Choice<boolean>[] = [
  { value: true, title: '气泡提示', note: '右下角弹窗' },
  { value: false, title: '静默保存', note: '不提示' },
];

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

export function SettingsPanel(props: { form: Settings; update: UpdateSettings; onStarted: () => void }) {
  const { form, update } = props;

  const quit = () => void invokeCommand('quit_app');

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
    props.onStarted();
  };

  const choose = async () => {
    try {
      const chosen = await pickFolder();
      if (typeof chosen === 'string') update({ save_path: chosen });
    } catch (error) {
      console.error('Failed to pick folder:', error);
    }
  };

  return (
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
          <HotkeyField value={form.hotkey} onChange={(hotkey) => update({ hotkey })} />
          <p class="hint">点击输入框，同时按下你想要的快捷键组合（如 Alt+Shift+S）</p>
        </SettingGroup>

        <SettingGroup icon={<Hash size={16} />} label="命名方式">
          <ChoiceGroup
            name="naming_mode"
            choices={kNamingModes}
            value={form.naming_mode}
            onChoose={(naming_mode) => update({ naming_mode })}
          />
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
          <ChoiceGroup
            name="counter_reset"
            choices={kCounterRules}
            value={form.counter_reset}
            onChoose={(counter_reset) => update({ counter_reset })}
          />
        </SettingGroup>

        <SettingGroup icon={<Bell size={16} />} label="截图后提示">
          <ChoiceGroup
            name="show_notification"
            choices={kNotifications}
            value={form.show_notification}
            onChoose={(show_notification) => update({ show_notification })}
          />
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
  );
}
