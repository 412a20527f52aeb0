import { useEffect, useState } from 'preact/hooks';
import { invokeCommand } from './invoke';
import { defaultSettings, settingsFromReply, type Settings } from './settings';

export type UpdateSettings = (changes: Partial<Settings>) => void;

// The form: the defaults until the service's settings arrive, read once when the page starts.
export function useLoadedSettings(): [Settings, UpdateSettings] {
  const [form, setForm] = useState<Settings>({ ...defaultSettings });

  useEffect(() => {
    let active = true;
    invokeCommand('load_settings').then((reply) => {
      const loaded = settingsFromReply(reply);
      if (loaded && active) setForm(loaded);
    });
    return () => {
      active = false;
    };
  }, []);

  const update: UpdateSettings = (changes) => setForm((old) => ({ ...old, ...changes }));
  return [form, update];
}
