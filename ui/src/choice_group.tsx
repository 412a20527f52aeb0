export interface Choice<T> {
  value: T;
  title: string;
  note: string;
}

// Option cards side by side, one per choice; a value that is none of them selects no card.
export function ChoiceGroup<T>(props: {
  name: string;
  choices: readonly Choice<T>[];
  value: T;
  onChoose: (value: T) => void;
}) {
  return (
    <div class="option-cards">
      {props.choices.map((choice) => {
        const checked = props.value === choice.value;
        return (
          <label key={String(choice.value)} class={checked ? 'option-card selected' : 'option-card'}>
            <input
              type="radio"
              name={props.name}
              checked={checked}
              onChange={() => props.onChoose(choice.value)}
            />
            <span class="option-title">{choice.title}</span>
            <span class="option-note">{choice.note}</span>
          </label>
        );
      })}
    </div>
  );
}
