import { afterEach, describe, expect, it, vi } from 'vitest';
import { invokeCommand } from '../src/invoke';
import { FakeShell, removeShell } from './fake_shell';

afterEach(() => {
  removeShell();
  vi.doUnmock('../src/shell/core');
  vi.resetModules();
});

describe('invokeCommand', () => {
  it.each([
    { name: 'take_screenshot', error: 'No screen found' },
    { name: 'register_hotkey', error: '快捷键格式无效' },
    { name: 'save_settings', error: 'invalid args `settings` for command `save_settings`: missing field `save_path`' },
  ])('logs "Failed to invoke $name:" with the error text and returns nothing', async ({ name, error }) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    new FakeShell().fail(name, error).install();
    await expect(invokeCommand(name, { hotkey: 'x' })).resolves.toBeUndefined();
    expect(errors.mock.calls).toEqual([[`Failed to invoke ${name}:`, error]]);
  });

  it('returns the reply and passes the arguments on', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const shell = new FakeShell({ take_screenshot: () => '/shots/7.png' }).install();
    await expect(invokeCommand('take_screenshot')).resolves.toBe('/shots/7.png');
    await expect(invokeCommand('register_hotkey', { hotkey: 'Alt+A' })).resolves.toBeUndefined();
    expect(shell.calls).toEqual([
      { cmd: 'take_screenshot', args: {} },
      { cmd: 'register_hotkey', args: { hotkey: 'Alt+A' } },
    ]);
    expect(errors.mock.calls).toEqual([['Failed to invoke register_hotkey:', 'Command register_hotkey not found']]);
  });

  it('logs and returns nothing when the channel is missing', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(invokeCommand('load_settings')).resolves.toBeUndefined();
    expect(errors).toHaveBeenCalledTimes(1);
    expect(errors.mock.calls[0][0]).toBe('Failed to invoke load_settings:');
  });

  it('logs and returns nothing when the command interface cannot be loaded', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.resetModules();
    vi.doMock('../src/shell/core', () => {
      throw new Error('Importing a module script failed.');
    });
    const fresh = await import('../src/invoke');
    await expect(fresh.invokeCommand('quit_app')).resolves.toBeUndefined();
    expect(errors).toHaveBeenCalledTimes(1);
    expect(errors.mock.calls[0][0]).toBe('Failed to invoke quit_app:');
    expect(errors.mock.calls[0][1]).toBeInstanceOf(Error);
  });
});
