// The private channel that the shell injects at document start.
export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface ShellChannel {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  transformCallback(fn: (event: ShellEvent) => void): number;
  unregisterCallback(id: number): void;
  dispatch(id: number, event: ShellEvent): void;
}

declare global {
  interface Window {
    __ZEFU_IPC__?: ShellChannel;
  }
}
