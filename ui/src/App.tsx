import { useEffect, useState } from 'preact/hooks';
import { invokeCommand } from './invoke';
import { RunningPanel } from './running_panel';
import { SettingsPanel } from './settings_panel';
import { useLoadedSettings } from './use_loaded_settings';

type Panel = 'settings' | 'running';

export function App() {
  const [panel, setPanel] = useState<Panel>('settings');
  const [lastSaved, setLastSaved] = useState('');
  const [form, update] = useLoadedSettings();

  const capture = async () => {
    const path = await invokeCommand('take_screenshot');
    if (typeof path === 'string' && path !== '') setLastSaved(path);
  };

  useEffect(() => {
    let active = true;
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

  return (
    <div class="container">
      {panel === 'running' ? (
        <RunningPanel
          hotkey={form.hotkey}
          lastSaved={lastSaved}
          onCapture={() => void capture()}
          onOpenSettings={() => setPanel('settings')}
        />
      ) : (
        <SettingsPanel form={form} update={update} onStarted={() => setPanel('running')} />
      )}
    </div>
  );
}
