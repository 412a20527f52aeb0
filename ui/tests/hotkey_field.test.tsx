import { fireEvent } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import { FakeShell } from './fake_shell';
import { folderField, hotkeyField, saveAndStart, settle, startPage, typeInto } from './page';

type Held = Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>>;
const ctrl = { ctrlKey: true };
const alt = { altKey: true };
const shift = { shiftKey: true };
const meta = { metaKey: true };

describe('a key press in the hot-key field', () => {
  // "unchanged" is the loaded hot key, Alt+Shift+S.
  const cases: { press: string; key: string; held: Held; shows: string }[] = [
    { press: 'a alone', key: 'a', held: {}, shows: 'Alt+Shift+S' },
    { press: 'Ctrl+Shift+a', key: 'a', held: { ...ctrl, ...shift }, shows: 'Ctrl+Shift+A' },
    { press: 'Alt+F5', key: 'F5', held: alt, shows: 'Alt+F5' },
    { press: 'Ctrl+space', key: ' ', held: ctrl, shows: 'Ctrl+Space' },
    { press: 'Alt+Shift+1 as !', key: '!', held: { ...alt, ...shift }, shows: 'Alt+Shift+!' },
    { press: 'all four modifiers in order', key: 'k', held: { ...meta, ...shift, ...alt, ...ctrl }, shows: 'Ctrl+Alt+Shift+Win+K' },
    { press: 'Win+PrintScreen', key: 'PrintScreen', held: meta, shows: 'Win+PrintScreen' },
    { press: 'Ctrl+ArrowUp', key: 'ArrowUp', held: ctrl, shows: 'Ctrl+ArrowUp' },
    { press: 'Ctrl+é', key: 'é', held: ctrl, shows: 'Ctrl+É' },
    { press: 'Shift alone', key: 'Shift', held: shift, shows: 'Alt+Shift+S' },
    { press: 'Ctrl alone', key: 'Control', held: ctrl, shows: 'Alt+Shift+S' },
    { press: 'Ctrl+Alt (a modifier as key)', key: 'Alt', held: { ...ctrl, ...alt }, shows: 'Alt+Shift+S' },
    { press: 'Win alone', key: 'Meta', held: meta, shows: 'Alt+Shift+S' },
    { press: 'Backspace alone', key: 'Backspace', held: {}, shows: 'Alt+Shift+S' },
    { press: 'Delete alone', key: 'Delete', held: {}, shows: 'Alt+Shift+S' },
    { press: 'Tab alone', key: 'Tab', held: {}, shows: 'Alt+Shift+S' },
    { press: 'Shift+Tab', key: 'Tab', held: shift, shows: 'Shift+Tab' },
  ];

  it.each(cases)('$press gives $shows and its default action is cancelled', async ({ key, held, shows }) => {
    await startPage(new FakeShell({ load_settings: () => ({}) }));
    const field = hotkeyField();
    field.focus();
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...held });
    field.dispatchEvent(event);
    await settle();
    expect(event.defaultPrevented).toBe(true);
    expect(hotkeyField().value).toBe(shows);
  });

  it('ignores typed and pasted text, and saves the key-press result', async () => {
    const shell = new FakeShell({ load_settings: () => ({ save_path: '/s' }), save_settings: () => null, register_hotkey: () => null });
    await startPage(shell);
    fireEvent.keyDown(hotkeyField(), { key: 'F5', altKey: true });
    await settle();
    await typeInto(hotkeyField(), 'Ctrl+Q');
    expect(hotkeyField().value).toBe('Alt+F5');
    fireEvent.paste(hotkeyField());
    await typeInto(hotkeyField(), 'pasted text');
    expect(hotkeyField().value).toBe('Alt+F5');
    expect(folderField().value).toBe('/s');

    await saveAndStart();
    expect(shell.sent('save_settings')[0]).toMatchObject({ settings: { hotkey: 'Alt+F5' } });
    expect(shell.sent('register_hotkey')).toEqual([{ hotkey: 'Alt+F5' }]);
  });
});
