// A labelled row with a switch on the right; the whole row toggles it.
export function SettingSwitchRow({
  title,
  description,
  selected,
  disabled = false,
  onChange,
  accessibleName,
}: {
  title: string;
  description: string;
  selected: boolean;
  disabled?: boolean;
  onChange: (selected: boolean) => void;
  accessibleName: string;
}) {
  return (
    <label className="setting-row" data-disabled={disabled ? "" : undefined}>
      <span className="setting-row__text">
        <span className="setting-row__title">{title}</span>
        <span className="setting-row__description">{description}</span>
      </span>
      <input
        type="checkbox"
        role="switch"
        className="setting-switch"
        aria-label={accessibleName}
        checked={selected}
        disabled={disabled}
        onChange={(event) => onChange(event.currentTarget.checked)}
      />
    </label>
  );
}
