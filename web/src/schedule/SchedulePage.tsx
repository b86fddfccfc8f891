// The "/schedule" route: the entries by time, templates while there are
// none, and the editor. Every change is stored at once; the engine follows.
import { useAtom, useAtomValue } from "jotai";
import { Plus } from "lucide-react";
import { useState } from "react";
import { createScheduleEntry, type ScheduleEntry } from "../engine/records";
import { activeEntryIdAtom, scheduleConfigAtom } from "../engine/state";
import { templateIcons } from "./icons";
import { entriesByTime, scheduleTemplates, templateEntry, withSavedEntry } from "./rules";
import { ScheduleEditor } from "./ScheduleEditor";
import { ScheduleRow } from "./ScheduleRow";
import "./schedule.css";

export function SchedulePage() {
  const [config, setConfig] = useAtom(scheduleConfigAtom);
  const activeId = useAtomValue(activeEntryIdAtom);
  const [editing, setEditing] = useState<ScheduleEntry | null>(null);
  const entries = entriesByTime(config.entries);

  const save = (entry: ScheduleEntry) =>
    setConfig((c) => ({ ...c, entries: withSavedEntry(c.entries, entry) }));
  const remove = (id: string) => {
    // An entry never saved leaves the stored list as it was.
    if (config.entries.some((e) => e.id === id))
      setConfig((c) => ({ ...c, entries: c.entries.filter((e) => e.id !== id) }));
  };
  const setEnabled = (id: string, enabled: boolean) =>
    setConfig((c) => ({
      ...c,
      entries: c.entries.map((e) => (e.id === id ? { ...e, enabled } : e)),
    }));

  return (
    <section className="page schedule-page">
      <header className="schedule-page__header">
        <h1 className="page__title">Schedule</h1>
        <button
          type="button"
          className="btn btn--primary btn--small"
          onClick={() => setEditing(createScheduleEntry())}
        >
          <Plus size={14} aria-hidden />
          New
        </button>
      </header>
      {entries.length === 0 ? (
        <div className="schedule-templates">
          <h2 className="schedule-templates__heading">Start from a template</h2>
          <div className="schedule-templates__list">
            {scheduleTemplates.map((template) => {
              const Icon = templateIcons[template.icon];
              return (
                <button
                  key={template.title}
                  type="button"
                  className="schedule-template"
                  onClick={() => setEditing(createScheduleEntry(templateEntry(template)))}
                >
                  <Icon size={22} aria-hidden className="schedule-template__icon" />
                  <span className="schedule-template__title">{template.title}</span>
                  <span className="schedule-template__description">{template.description}</span>
                </button>
              );
            })}
          </div>
          <p className="schedule-templates__hint">
            Or click &quot;New&quot; above to create your own
          </p>
        </div>
      ) : (
        <ul className="schedule-list">
          {entries.map((entry) => (
            <li key={entry.id}>
              <ScheduleRow
                entry={entry}
                active={entry.id === activeId}
                onOpen={() => setEditing(entry)}
                onToggle={(enabled) => setEnabled(entry.id, enabled)}
              />
            </li>
          ))}
        </ul>
      )}
      {editing ? (
        <ScheduleEditor
          entry={editing}
          onSave={save}
          onDelete={remove}
          onClose={() => setEditing(null)}
        />
      ) : null}
    </section>
  );
}
