// Names the page for assistive tech and tests; visible only when asked.
export function PageLabel({ name, visible = false }: { name: string; visible?: boolean }) {
  return (
    <main data-page={name} aria-label={name}>
      {visible ? (
        <span style={{ fontSize: 11, opacity: 0.7, padding: 6, display: "inline-block" }}>
          {name}
        </span>
      ) : null}
    </main>
  );
}
