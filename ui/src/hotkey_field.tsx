import { useState } from 'preact/hooks';
import { hotkeyFromKeyPress, WindowsKeyTracker } from './hotkey_keys';

// Shows the hot key and takes a new one only from key presses: typing, pasting or dropping text
// never changes it.
export function HotkeyField(props: { value: string; onChange: (hotkey: string) => void }) {
  const [windowsKey] = useState(() => new WindowsKeyTracker());

  const onKeyDown = (event: KeyboardEvent) => {
    event.preventDefault();
    windowsKey.keyDown(event);
    const hotkey = hotkeyFromKeyPress(event, windowsKey.held);
    if (hotkey !== undefined) props.onChange(hotkey);
  };

  const onInput = (event: Event) => {
    (event.currentTarget as HTMLInputElement).value = props.value;
  };

  return (
    <input
      type="text"
      class="text-field hotkey-field"
      value={props.value}
      placeholder="点击这里后按下快捷键组合"
      onKeyDown={onKeyDown}
      onKeyUp={(event) => windowsKey.keyUp(event)}
      onBlur={() => windowsKey.forget()}
      onInput={onInput}
    />
  );
}
