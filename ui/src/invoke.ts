// Every page command goes through here: a failure, of the command or of loading the command
// interface, is written to the console and the call returns nothing.
export async function invokeCommand<T = unknown>(
  name: string,
  args?: Record<string, unknown>,
): Promise<T | undefined> {
  try {
    const { invoke } = await import('./shell/core');
    return await invoke<T>(name, args);
  } catch (error) {
    console.error('Failed to invoke ' + name + ':', error);
    return undefined;
  }
}
