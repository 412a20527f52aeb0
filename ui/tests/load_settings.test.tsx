import { describe, expect, it, vi } from 'vitest';
import { FakeShell } from './fake_shell';
import { folderField, hotkeyField, prefixField, saveAndStart, selectedCards, startPage, typeInto } from './page';

const saved = {
  hotkey: 'Ctrl+Alt+P',
  naming_mode: 'prefix',
  prefix: '笔记_',
  counter_reset: 'permanent',
  show_notification: false,
  save_path: '/home/user/shots',
};

describe('the form after load_settings', () => {
  const cases: {
    name: string;
    reply: unknown;
    shown: { hotkey: string; folder: string; prefix: string | null; cards: string[] };
    sent: Record<string, unknown>;
  }[] = [
    {
      name: 'a saved record is taken whole',
      reply: saved,
      shown: { hotkey: 'Ctrl+Alt+P', folder: '/home/user/shots', prefix: '笔记_', cards: ['自定义前缀', '永久累加', '静默保存'] },
      sent: saved,
    },
    {
      name: 'empty texts fall back to the defaults, false stays false',
      reply: { hotkey: '', naming_mode: '', prefix: '', counter_reset: '', show_notification: false, save_path: '' },
      shown: { hotkey: 'Alt+Shift+S', folder: '', prefix: null, cards: ['纯数字', '每次重置', '静默保存'] },
      sent: { hotkey: 'Alt+Shift+S', naming_mode: 'number', prefix: '截图_', counter_reset: 'session', show_notification: false, save_path: '/typed' },
    },
    {
      name: 'missing keys and a null flag fall back to the defaults',
      reply: { show_notification: null },
      shown: { hotkey: 'Alt+Shift+S', folder: '', prefix: null, cards: ['纯数字', '每次重置', '气泡提示'] },
      sent: { hotkey: 'Alt+Shift+S', naming_mode: 'number', prefix: '截图_', counter_reset: 'session', show_notification: true, save_path: '/typed' },
    },
    {
      name: 'unknown modes select no card and are kept',
      reply: { ...saved, naming_mode: 'date', counter_reset: 'Session' },
      shown: { hotkey: 'Ctrl+Alt+P', folder: '/home/user/shots', prefix: null, cards: ['静默保存'] },
      sent: { ...saved, naming_mode: 'date', counter_reset: 'Session' },
    },
  ];

  it.each(cases)('$name', async ({ reply, shown, sent }) => {
    const shell = new FakeShell({ load_settings: () => reply, save_settings: () => null, register_hotkey: () => null });
    await startPage(shell);

    expect(hotkeyField().value).toBe(shown.hotkey);
    expect(folderField().value).toBe(shown.folder);
    expect(prefixField()?.value ?? null).toBe(shown.prefix);
    expect(selectedCards()).toEqual(shown.cards);

    // A blank folder would stop the save, so type one where the reply had none.
    if (shown.folder === '') await typeInto(folderField(), '/typed');
    await saveAndStart();
    expect(shell.sent('save_settings')).toEqual([{ settings: sent }]);
  });

  it('keeps the defaults when load_settings fails', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const shell = new FakeShell().fail('load_settings', 'boom');
    await startPage(shell);
    expect(hotkeyField().value).toBe('Alt+Shift+S');
    expect(folderField().value).toBe('');
    expect(selectedCards()).toEqual(['纯数字', '每次重置', '气泡提示']);
    expect(shell.commands().filter((cmd) => cmd === 'load_settings')).toHaveLength(1);
    expect(errors.mock.calls).toEqual([['Failed to invoke load_settings:', 'boom']]);
  });
});
