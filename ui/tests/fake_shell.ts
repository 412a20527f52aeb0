import type { ShellChannel, ShellEvent } from '../src/shell/channel';

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

// Thrown by a command handler: the call is rejected with this error text, as the shell does.
export class CommandError {
  constructor(readonly text: string) {}
}

type Handler = (args: Record<string, unknown>) => unknown;

// Stands in for the shell's end of the channel: answers commands from a table of handlers,
// keeps event subscriptions and delivers emitted events through dispatch().
export class FakeShell implements ShellChannel {
  readonly calls: Call[] = [];
  private readonly handlers = new Map<string, Handler>();
  private readonly callbacks = new Map<number, (event: ShellEvent) => void>();
  private readonly listeners = new Map<number, string>();
  private nextId = 1;

  constructor(handlers: Record<string, Handler> = {}) {
    const ok = () => null;
    this.on('plugin:event|listen', (args) => {
      this.listeners.set(args.handler as number, args.event as string);
      return null;
    });
    this.on('plugin:event|unlisten', (args) => {
      this.listeners.delete(args.eventId as number);
      return null;
    });
    this.on('plugin:dialog|message', ok);
    for (const [cmd, handler] of Object.entries(handlers)) this.on(cmd, handler);
  }

  on(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  fail(cmd: string, text: string): this {
    return this.on(cmd, () => {
      throw new CommandError(text);
    });
  }

  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args: structuredClone(args) });
    const handler = this.handlers.get(cmd);
    if (!handler) return Promise.reject(new Error(`Command ${cmd} not found`));
    try {
      return Promise.resolve(handler(args));
    } catch (error) {
      const text = error instanceof CommandError ? error.text : String(error);
      return Promise.reject(new Error(text));
    }
  }

  transformCallback(fn: (event: ShellEvent) => void): number {
    const id = this.nextId++;
    this.callbacks.set(id, fn);
    return id;
  }

  unregisterCallback(id: number): void {
    this.callbacks.delete(id);
  }

  dispatch(id: number, event: ShellEvent): void {
    this.callbacks.get(id)?.(event);
  }

  emit(event: string, payload: unknown = null): void {
    for (const [id, name] of this.listeners) {
      if (name === event) this.dispatch(id, { event, id, payload });
    }
  }

  listening(event: string): number[] {
    return [...this.listeners].filter(([, name]) => name === event).map(([id]) => id);
  }

  hasCallback(id: number): boolean {
    return this.callbacks.has(id);
  }

  sent(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  commands(): string[] {
    return this.calls.map((call) => call.cmd);
  }

  install(): this {
    Object.defineProperty(window, '__ZEFU_IPC__', { value: this, configurable: true, writable: false });
    return this;
  }
}

export function removeShell(): void {
  delete (window as { __ZEFU_IPC__?: unknown }).__ZEFU_IPC__;
}
