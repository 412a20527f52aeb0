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

describe('the Windows key in the hot-key field, known from its own key-down and key-up', () => {
  // One step: a key event on the field with what it reports, or the field losing and regaining focus.
  type Step = { type: 'keydown' | 'keyup'; key: string; code: string; held?: Held } | 'blur and focus';
  const down = (key: string, code: string, held: Held = {}): Step => ({ type: 'keydown', key, code, held });
  const up = (key: string, code: string, held: Held = {}): Step => ({ type: 'keyup', key, code, held });
  const superDown = down('Super', 'OSLeft');
  const superUp = up('Super', 'OSLeft');

  // "unchanged" is the loaded hot key, Alt+Shift+S.
  const cases: { name: string; steps: Step[]; shows: string }[] = [
    { name: 'Super then a', steps: [superDown, down('a', 'KeyA')], shows: 'Win+A' },
    { name: 'Ctrl, Super, F5', steps: [down('Control', 'ControlLeft', ctrl), down('Super', 'OSLeft', ctrl), down('F5', 'F5', ctrl)], shows: 'Ctrl+Win+F5' },
    { name: 'the key reported as OS', steps: [down('OS', 'OSLeft'), down('a', 'KeyA')], shows: 'Win+A' },
    { name: 'the key reported as Meta at MetaLeft', steps: [down('Meta', 'MetaLeft'), down('a', 'KeyA')], shows: 'Win+A' },
    { name: 'Super alone', steps: [superDown, superUp], shows: 'Alt+Shift+S' },
    { name: 'Super let go before the key', steps: [superDown, superUp, down('a', 'KeyA', ctrl)], shows: 'Ctrl+A' },
    {
      name: 'the right one still held after the left one is let go',
      steps: [superDown, down('Super', 'OSRight'), superUp, down('b', 'KeyB')],
      shows: 'Win+B',
    },
    { name: 'Super forgotten when the field loses the focus', steps: [superDown, 'blur and focus', down('a', 'KeyA', ctrl)], shows: 'Ctrl+A' },
    // X11 reports the Alt key as "Meta" when Shift is already held; it is still Alt.
    {
      name: 'Shift, then Alt reported as Meta, then s',
      steps: [down('Shift', 'ShiftLeft', shift), down('Meta', 'AltLeft', { ...shift, ...meta }), down('S', 'KeyS', { ...alt, ...shift })],
      shows: 'Alt+Shift+S',
    },
    { name: 'Ctrl then AltGr', steps: [down('Control', 'ControlLeft', ctrl), down('AltGraph', 'Unidentified', ctrl)], shows: 'Alt+Shift+S' },
    { name: 'Hyper with Ctrl', steps: [down('Control', 'ControlLeft', ctrl), down('Hyper', 'Unidentified', ctrl)], shows: 'Alt+Shift+S' },
  ];

  it.each(cases)('$name gives $shows', async ({ steps, shows }) => {
    await startPage(new FakeShell({ load_settings: () => ({}) }));
    hotkeyField().focus();
    for (const step of steps) {
      if (step === 'blur and focus') {
        hotkeyField().blur();
        hotkeyField().focus();
        continue;
      }
      const event = new KeyboardEvent(step.type, { key: step.key, code: step.code, bubbles: true, cancelable: true, ...step.held });
      hotkeyField().dispatchEvent(event);
      await settle();
    }
    expect(hotkeyField().value).toBe(shows);
  });
});
