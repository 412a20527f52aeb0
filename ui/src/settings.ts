// The form: the six settings under the keys the service reads and writes.
export interface Settings {
  hotkey: string;
  naming_mode: string;
  prefix: string;
  counter_reset: string;
  show_notification: boolean;
  save_path: string;
}

export const defaultSettings: Readonly<Settings> = Object.freeze({
  hotkey: 'Alt+Shift+S',
  naming_mode: 'number',
  prefix: '截图_',
  counter_reset: 'session',
  show_notification: true,
  save_path: '',
});

function text(value: unknown, fallback: string): string {
  return typeof value === 'string' && value !== '' ? value : fallback;
}

// Missing or empty texts fall back to the defaults; the flag is true unless the reply says false.
// Unknown modes are kept as they are, so a save sends them back unchanged.
export function settingsFromReply(reply: unknown): Settings | undefined {
  if (typeof reply !== 'object' || reply === null || Array.isArray(reply)) return undefined;
  const r = reply as Record<string, unknown>;
  return {
    hotkey: text(r.hotkey, defaultSettings.hotkey),
    naming_mode: text(r.naming_mode, defaultSettings.naming_mode),
    prefix: text(r.prefix, defaultSettings.prefix),
    counter_reset: text(r.counter_reset, defaultSettings.counter_reset),
    show_notification: typeof r.show_notification === 'boolean' ? r.show_notification : true,
    save_path: text(r.save_path, defaultSettings.save_path),
  };
}
