import { invoke } from './core';

export interface OpenOptions {
  directory: true;
  multiple: false;
}

// The chosen folder, or null when the user cancels.
export async function open(options: OpenOptions = { directory: true, multiple: false }): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|open', { options });
}

export async function message(text: string): Promise<void> {
  await invoke('plugin:dialog|message', { message: text });
}

// A native message box in place of the web view's own alert.
window.alert = (text?: unknown) => {
  message(String(text ?? '')).catch((error) => console.error('Failed to show message:', error));
};
