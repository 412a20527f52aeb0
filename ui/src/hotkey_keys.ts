export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const kModifierKeys = new Set(['Control', 'Alt', 'Shift', 'Meta']);

// The hot-key text for one key press, or undefined when the press names no complete combination
// (a modifier on its own, or a key without any modifier).
export function hotkeyFromKeyPress(press: KeyPress): string | undefined {
  const parts: string[] = [];
  if (press.ctrlKey) parts.push('Ctrl');
  if (press.altKey) parts.push('Alt');
  if (press.shiftKey) parts.push('Shift');
  if (press.metaKey) parts.push('Win');
  if (kModifierKeys.has(press.key)) return undefined;
  let name = press.key;
  if (name === ' ') name = 'Space';
  else if ([...name].length === 1) name = name.toUpperCase();
  parts.push(name);
  return parts.length >= 2 ? parts.join('+') : undefined;
}
