export interface KeyPress {
  key: string;
  code?: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  getModifierState?: (name: string) => boolean;
}

// Keys that only modify another: pressed, they name no combination.
const kModifierKeys = new Set(['Control', 'Alt', 'Shift', 'Meta', 'Super', 'OS', 'Hyper', 'AltGraph']);

// The Windows key by its place on the keyboard, and by the names only it reports. The name "Meta"
// is not enough: on X11 the Alt key reports "Meta" when Shift is already held.
const kWindowsKeyCodes = new Set(['MetaLeft', 'MetaRight', 'OSLeft', 'OSRight']);
const kWindowsKeyNames = new Set(['Super', 'OS']);
const kWindowsModifierNames = ['Meta', 'Super', 'OS'];

// Which Windows key the press is (left and right apart), if it is one.
function windowsKeyOf(press: KeyPress): string | undefined {
  if (press.code !== undefined && kWindowsKeyCodes.has(press.code)) return press.code;
  return kWindowsKeyNames.has(press.key) ? press.key : undefined;
}

// Which Windows keys are down, from their own key-down and key-up: some engines (WebKitGTK on
// X11) report no modifier flag for it on the keys pressed while it is held.
export class WindowsKeyTracker {
  private readonly down = new Set<string>();

  keyDown(press: KeyPress): void {
    const key = windowsKeyOf(press);
    if (key !== undefined) this.down.add(key);
  }

  keyUp(press: KeyPress): void {
    const key = windowsKeyOf(press);
    if (key !== undefined) this.down.delete(key);
  }

  // Key-ups that happen elsewhere are never seen.
  forget(): void {
    this.down.clear();
  }

  get held(): boolean {
    return this.down.size > 0;
  }
}

function windowsKeyHeld(press: KeyPress, tracked: boolean): boolean {
  if (press.metaKey || tracked) return true;
  return kWindowsModifierNames.some((name) => press.getModifierState?.(name) === true);
}

// The hot-key text for one key press, or undefined when the press names no complete combination
// (a modifier on its own, or a key without any modifier). `windowsKeyDown`: the Windows key is
// known to be held though the press may not say so.
export function hotkeyFromKeyPress(press: KeyPress, windowsKeyDown = false): string | undefined {
  const parts: string[] = [];
  if (press.ctrlKey) parts.push('Ctrl');
  if (press.altKey) parts.push('Alt');
  if (press.shiftKey) parts.push('Shift');
  if (windowsKeyHeld(press, windowsKeyDown)) parts.push('Win');
  if (kModifierKeys.has(press.key)) return undefined;
  let name = press.key;
  if (name === ' ') name = 'Space';
  else if ([...name].length === 1) name = name.toUpperCase();
  parts.push(name);
  return parts.length >= 2 ? parts.join('+') : undefined;
}
