import type { ShellChannel } from './channel';

export function channel(): ShellChannel {
  const found = window.__ZEFU_IPC__;
  if (!found) throw 'the shell channel is not available';
  return found;
}

// A failed command rejects with the command's own error text, as a string, so callers see exactly
// what the service answered.
export async function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const ipc = channel();
  try {
    return (await ipc.invoke(cmd, args)) as T;
  } catch (error) {
    throw error instanceof Error ? error.message : String(error);
  }
}
