import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../src/shell/core';
import { message, open } from '../src/shell/dialog';
import { listen } from '../src/shell/event';
import { FakeShell, removeShell } from './fake_shell';

afterEach(removeShell);

describe('core', () => {
  it('resolves with the reply and rejects with the exact error text', async () => {
    const shell = new FakeShell({ load_settings: () => ({ hotkey: 'Alt+A' }) }).fail('take_screenshot', 'No screen found').install();
    await expect(invoke('load_settings')).resolves.toEqual({ hotkey: 'Alt+A' });
    await expect(invoke('take_screenshot')).rejects.toBe('No screen found');
    expect(shell.calls).toEqual([
      { cmd: 'load_settings', args: {} },
      { cmd: 'take_screenshot', args: {} },
    ]);
  });

  it('fails when the shell gave no channel', async () => {
    await expect(invoke('load_settings')).rejects.toBeTypeOf('string');
  });
});

describe('event', () => {
  it('subscribes a callback, delivers events to it and unsubscribes', async () => {
    const shell = new FakeShell().install();
    const seen: unknown[] = [];
    const unlisten = await listen('trigger-screenshot', (event) => seen.push(event));
    const [id] = shell.listening('trigger-screenshot');
    expect(shell.calls).toEqual([{ cmd: 'plugin:event|listen', args: { event: 'trigger-screenshot', handler: id } }]);

    shell.emit('trigger-screenshot');
    shell.emit('something-else');
    expect(seen).toEqual([{ event: 'trigger-screenshot', id, payload: null }]);

    await unlisten();
    expect(shell.calls[1]).toEqual({ cmd: 'plugin:event|unlisten', args: { event: 'trigger-screenshot', eventId: id } });
    expect(shell.hasCallback(id)).toBe(false);
    shell.dispatch(id, { event: 'trigger-screenshot', id, payload: null });
    expect(seen).toHaveLength(1);
  });

  it('drops the callback when the subscription is refused', async () => {
    const shell = new FakeShell().fail('plugin:event|listen', 'Command plugin:event|listen not allowed by ACL').install();
    await expect(listen('trigger-screenshot', () => {})).rejects.toBe('Command plugin:event|listen not allowed by ACL');
    const id = shell.sent('plugin:event|listen')[0].handler as number;
    expect(shell.hasCallback(id)).toBe(false);
  });
});

describe('dialog', () => {
  it.each([{ answer: '/home/user/图片' }, { answer: null }])('open gives the folder or null ($answer)', async ({ answer }) => {
    const shell = new FakeShell({ 'plugin:dialog|open': () => answer }).install();
    await expect(open({ directory: true, multiple: false })).resolves.toBe(answer);
    expect(shell.calls).toEqual([{ cmd: 'plugin:dialog|open', args: { options: { directory: true, multiple: false } } }]);
  });

  it('routes window.alert through the message command', async () => {
    const shell = new FakeShell().install();
    await message('one');
    window.alert('请先设置保存目录');
    await vi.waitFor(() => expect(shell.sent('plugin:dialog|message')).toHaveLength(2));
    expect(shell.sent('plugin:dialog|message')).toEqual([{ message: 'one' }, { message: '请先设置保存目录' }]);
  });
});
