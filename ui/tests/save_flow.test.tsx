import { screen, waitFor } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { FakeShell } from './fake_shell';
import { chooseCard, click, folderField, hotkeyField, prefixField, saveAndStart, selectedCards, settle, startPage, typeInto } from './page';

const answering = () =>
  new FakeShell({ load_settings: () => ({}), save_settings: () => null, register_hotkey: () => null });

describe('保存并开始', () => {
  it.each([
    { folder: '', what: 'empty' },
    { folder: '   ', what: 'spaces only' },
    { folder: ' \t\n ', what: 'white space of several kinds' },
  ])('with a folder of $what shows the alert and sends nothing', async ({ folder }) => {
    const shell = answering();
    await startPage(shell);
    await typeInto(folderField(), folder);
    await click('保存并开始');
    await waitFor(() => expect(shell.sent('plugin:dialog|message')).toEqual([{ message: '请先设置保存目录' }]));
    await settle();
    expect(shell.sent('save_settings')).toEqual([]);
    expect(shell.sent('register_hotkey')).toEqual([]);
    expect(screen.queryByText('ZEFU截图运行中')).toBeNull();
    expect(screen.getByText('保存并开始')).toBeTruthy();
  });

  it('sends the folder untrimmed and the form as edited, then registers the hot key', async () => {
    const shell = answering();
    await startPage(shell);
    await typeInto(folderField(), '  /home/user/截图  ');
    await chooseCard('自定义前缀');
    await typeInto(prefixField()!, '教程_');
    await chooseCard('永久累加');
    await chooseCard('静默保存');
    await saveAndStart();

    expect(shell.commands().filter((cmd) => !cmd.startsWith('plugin:'))).toEqual([
      'load_settings',
      'save_settings',
      'register_hotkey',
    ]);
    expect(shell.sent('save_settings')).toEqual([
      {
        settings: {
          hotkey: 'Alt+Shift+S',
          naming_mode: 'prefix',
          prefix: '教程_',
          counter_reset: 'permanent',
          show_notification: false,
          save_path: '  /home/user/截图  ',
        },
      },
    ]);
    expect(Object.keys(shell.sent('save_settings')[0].settings as object)).toEqual([
      'hotkey',
      'naming_mode',
      'prefix',
      'counter_reset',
      'show_notification',
      'save_path',
    ]);
    expect(shell.sent('register_hotkey')).toEqual([{ hotkey: 'Alt+Shift+S' }]);
  });

  it.each([
    { failing: ['save_settings'] },
    { failing: ['register_hotkey'] },
    { failing: ['save_settings', 'register_hotkey'] },
  ])('reaches the running panel when $failing fails, logging each failure', async ({ failing }) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const shell = answering();
    for (const cmd of failing) shell.fail(cmd, `${cmd} went wrong`);
    await startPage(shell);
    fireKey('Q', { ctrlKey: true });
    await typeInto(folderField(), '/shots');
    await saveAndStart();

    expect(shell.sent('register_hotkey')).toEqual([{ hotkey: 'Ctrl+Q' }]);
    expect(document.querySelector('.key-cap')?.textContent).toBe('Ctrl+Q');
    expect(errors.mock.calls).toEqual(failing.map((cmd) => [`Failed to invoke ${cmd}:`, `${cmd} went wrong`]));
  });

  it('waits for save_settings to finish before registering the hot key', async () => {
    let finishSave!: (value: null) => void;
    const shell = answering().on('save_settings', () => new Promise((resolve) => (finishSave = resolve)));
    await startPage(shell);
    await typeInto(folderField(), '/shots');
    await click('保存并开始');
    expect(shell.sent('save_settings')).toHaveLength(1);
    expect(shell.sent('register_hotkey')).toEqual([]);
    expect(screen.queryByText('ZEFU截图运行中')).toBeNull();
    finishSave(null);
    await waitFor(() => screen.getByText('ZEFU截图运行中'));
    expect(shell.sent('register_hotkey')).toHaveLength(1);
  });

  it('打开设置 shows the form as it was left, without asking the service again', async () => {
    const shell = new FakeShell({
      load_settings: () => ({ save_path: '/from/service', naming_mode: 'prefix', prefix: 'a_' }),
      save_settings: () => null,
      register_hotkey: () => null,
    });
    await startPage(shell);
    await typeInto(folderField(), '/edited');
    await typeInto(prefixField()!, 'b_');
    await chooseCard('永久累加');
    await saveAndStart();
    await click('打开设置');

    expect(folderField().value).toBe('/edited');
    expect(prefixField()!.value).toBe('b_');
    expect(hotkeyField().value).toBe('Alt+Shift+S');
    expect(selectedCards()).toEqual(['自定义前缀', '永久累加', '气泡提示']);
    expect(shell.sent('load_settings')).toHaveLength(1);
  });
});

function fireKey(key: string, held: KeyboardEventInit) {
  hotkeyField().dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...held }));
}
