import { describe, expect, it } from 'vitest';
import { hotkeyFromKeyPress, type KeyPress } from '../src/hotkey_keys';

type Held = Partial<Pick<KeyPress, 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>>;

function press(key: string, held: Held = {}, states: string[] = []): KeyPress {
  return {
    key,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    metaKey: false,
    ...held,
    getModifierState: (name) => states.includes(name),
  };
}

describe('the hot-key text of one key press', () => {
  const cases: { name: string; press: KeyPress; windowsKeyDown?: boolean; gives: string | undefined }[] = [
    { name: 'the meta flag', press: press('a', { metaKey: true }), gives: 'Win+A' },
    { name: 'the modifier state "Meta"', press: press('a', {}, ['Meta']), gives: 'Win+A' },
    { name: 'the modifier state "Super"', press: press('a', {}, ['Super']), gives: 'Win+A' },
    { name: 'the modifier state "OS"', press: press('a', {}, ['OS']), gives: 'Win+A' },
    { name: 'the tracked Windows key', press: press('a'), windowsKeyDown: true, gives: 'Win+A' },
    { name: 'Ctrl and the tracked Windows key', press: press('F5', { ctrlKey: true }), windowsKeyDown: true, gives: 'Ctrl+Win+F5' },
    { name: 'Win named once however often reported', press: press('a', { metaKey: true }, ['Meta', 'Super', 'OS']), windowsKeyDown: true, gives: 'Win+A' },
    { name: 'Win after the other three', press: press('k', { ctrlKey: true, altKey: true, shiftKey: true }, ['Super']), gives: 'Ctrl+Alt+Shift+Win+K' },
    { name: 'Hyper is not the Windows key', press: press('a', {}, ['Hyper']), gives: undefined },
    { name: 'AltGr is not the Windows key', press: press('a', {}, ['AltGraph']), gives: undefined },
    { name: 'Alt+Shift+1 keeps the shifted character', press: press('!', { altKey: true, shiftKey: true }), gives: 'Alt+Shift+!' },
    ...['Super', 'OS', 'Meta', 'Hyper', 'AltGraph', 'Control', 'Alt', 'Shift'].map((key) => ({
      name: `${key} pressed with Ctrl and Win held`,
      press: press(key, { ctrlKey: true, metaKey: true }),
      windowsKeyDown: true,
      gives: undefined,
    })),
  ];

  it.each(cases)('$name gives $gives', ({ press, windowsKeyDown, gives }) => {
    expect(hotkeyFromKeyPress(press, windowsKeyDown)).toBe(gives);
  });
});
