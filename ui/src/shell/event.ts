import type { ShellEvent } from './channel';
import { channel, invoke } from './core';

export type EventHandler<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => Promise<void>;

export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const ipc = channel();
  const id = ipc.transformCallback(handler as EventHandler<unknown>);
  try {
    await invoke('plugin:event|listen', { event, handler: id });
  } catch (error) {
    ipc.unregisterCallback(id);
    throw error;
  }
  return async () => {
    try {
      await invoke('plugin:event|unlisten', { event, eventId: id });
    } finally {
      ipc.unregisterCallback(id);
    }
  };
}
