import { fireEvent, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { FakeShell } from './fake_shell';
import { click, folderField, saveAndStart, settle, startPage } from './page';

const shell = () =>
  new FakeShell({
    load_settings: () => ({ save_path: '/shots' }),
    save_settings: () => null,
    register_hotkey: () => null,
    hide_window: () => null,
    quit_app: () => null,
  });

describe('window actions', () => {
  it('退出程序 on the settings panel quits without saving', async () => {
    const fake = shell();
    await startPage(fake);
    await click('退出程序');
    expect(fake.commands().filter((cmd) => !cmd.startsWith('plugin:'))).toEqual(['load_settings', 'quit_app']);
    expect(fake.sent('quit_app')).toEqual([{}]);
  });

  it('最小化到托盘 hides, 退出程序 quits, on the running panel', async () => {
    const fake = shell();
    await startPage(fake);
    await saveAndStart();
    await click('最小化到托盘');
    expect(fake.sent('hide_window')).toEqual([{}]);
    expect(screen.getByText('ZEFU截图运行中')).toBeTruthy();
    await click('退出程序');
    expect(fake.sent('quit_app')).toEqual([{}]);
    expect(fake.sent('save_settings')).toHaveLength(1);
  });
});

describe('选择', () => {
  it.each([
    { name: 'a chosen folder replaces the field', answer: '/home/user/图片', shows: '/home/user/图片' },
    { name: 'cancel leaves the field as it was', answer: null, shows: '/shots' },
  ])('$name', async ({ answer, shows }) => {
    const fake = shell().on('plugin:dialog|open', () => answer);
    await startPage(fake);
    await click('选择');
    expect(fake.sent('plugin:dialog|open')).toEqual([{ options: { directory: true, multiple: false } }]);
    expect(folderField().value).toBe(shows);
  });

  it('writes a failure of the picker to the console', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const fake = shell().fail('plugin:dialog|open', 'no display');
    await startPage(fake);
    await click('选择');
    expect(errors.mock.calls).toEqual([['Failed to pick folder:', 'no display']]);
    expect(folderField().value).toBe('/shots');
  });
});

describe('the page lifecycle', () => {
  it('blocks the context menu while it lives and removes its listener when taken down', async () => {
    const fake = shell();
    const view = await startPage(fake);
    const [id] = fake.listening('trigger-screenshot');
    expect(fake.sent('plugin:event|listen')).toEqual([{ event: 'trigger-screenshot', handler: id }]);
    expect(fake.hasCallback(id)).toBe(true);

    for (const target of [document.body, screen.getByText('保存并开始'), folderField()]) {
      expect(fireEvent.contextMenu(target)).toBe(false);
    }

    view.unmount();
    await settle();
    expect(fireEvent.contextMenu(document.body)).toBe(true);
    expect(fake.sent('plugin:event|unlisten')).toEqual([{ event: 'trigger-screenshot', eventId: id }]);
    expect(fake.listening('trigger-screenshot')).toEqual([]);
    expect(fake.hasCallback(id)).toBe(false);
  });

  it('carries on silently when the listener cannot be set up', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const fake = shell().fail('plugin:event|listen', 'Command plugin:event|listen not allowed by ACL');
    const view = await startPage(fake);
    expect(errors).not.toHaveBeenCalled();
    await saveAndStart();
    view.unmount();
    await settle();
    expect(fake.sent('plugin:event|unlisten')).toEqual([]);
  });
});
