import { hotkeyFromKeyPress } from './hotkey_keys';

// Shows the hot key and takes a new one only from key presses: typing, pasting or dropping text
// never changes it.
export function HotkeyField(props: { value: string; onChange: (hotkey: string) => void }) {
  const onKeyDown = (event: KeyboardEvent) => {
    event.preventDefault();
    const hotkey = hotkeyFromKeyPress(event);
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
      onInput={onInput}
    />
  );
}
