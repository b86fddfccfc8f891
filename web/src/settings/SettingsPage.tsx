// The "/settings" route: controls bound to stored settings, the login item,
// and the version line with a manual update check.
import { useAtom, useAtomValue } from "jotai";
import { Info, type LucideIcon, Play, RefreshCw, Settings2, Volume2 } from "lucide-react";
import { type ReactNode, useEffect, useState } from "react";
import { useUpdateCheck } from "../main/update/useUpdateCheck";
import { VolumeSlider } from "../main/playback/VolumeSlider";
import { effectiveVolumeAtom, muteFlagAtom, volumeAtom } from "../main/playback/state";
import { getVersion } from "../shared/ipc/app";
import { disableLoginItem, enableLoginItem, isLoginItemEnabled } from "../shared/ipc/autostart";
import { atomWithSettings } from "../shared/settings/storage";
import { type LoginItemApi, changeLoginItem, refreshLoginItem } from "./loginItem";
import { SettingSwitchRow } from "./SettingSwitchRow";
import "./settings.css";

export const autoStartAtom = atomWithSettings<boolean>("nolu:autoStart", false, {
  getOnInit: true,
});

const shellLoginItem: LoginItemApi = {
  isEnabled: isLoginItemEnabled,
  enable: enableLoginItem,
  disable: disableLoginItem,
};

/** The schedule chime: its options, the stored choice and the player. */
export interface ChimePort {
  options: readonly { id: string; label: string }[];
  chosenAtom: ReturnType<typeof atomWithSettings<string>>;
  play: (id: string, volume: number) => void;
}

export interface SettingsPageProps {
  chime: ChimePort;
  loginItem?: LoginItemApi;
  readVersion?: () => Promise<string>;
  /** Sections of other features, in page order. */
  baseSummary?: ReactNode;
  battery?: ReactNode;
  shortcuts?: ReactNode;
}

export function Section({
  title,
  icon: Icon,
  children,
}: {
  title: string;
  icon: LucideIcon;
  children: ReactNode;
}) {
  return (
    <section className="settings-section">
      <h2 className="settings-section__heading">
        <Icon size={14} aria-hidden />
        {title}
      </h2>
      <div className="settings-card">{children}</div>
    </section>
  );
}

function AudioSection({ chime }: { chime: ChimePort }) {
  const [volume, setVolume] = useAtom(volumeAtom);
  const muted = useAtomValue(muteFlagAtom);
  const effective = useAtomValue(effectiveVolumeAtom);
  const [chosen, setChosen] = useAtom(chime.chosenAtom);
  const known = chosen === "off" || chime.options.some((option) => option.id === chosen);
  const value = known ? chosen : (chime.options[0]?.id ?? "off");
  return (
    <Section title="Audio" icon={Volume2}>
      <div className="setting-row">
        <span className="setting-row__text">
          <span className="setting-row__title">Default Volume</span>
          <span className="setting-row__description">Starting volume when Nolu launches</span>
        </span>
        <span className="settings-volume">
          <VolumeSlider
            volume={volume}
            onVolumeChange={setVolume}
            showTooltip={false}
            sliderClassName="settings-volume__slider"
          />
          <span className="settings-volume__number">{muted ? 0 : Math.round(volume * 100)}</span>
        </span>
      </div>
      <div className="setting-row">
        <span className="setting-row__text">
          <span className="setting-row__title">Schedule chime</span>
          <span className="setting-row__description">
            Sound that plays when a scheduled overlay starts
          </span>
        </span>
        <span className="settings-chime">
          <select
            aria-label="Schedule chime"
            className="settings-chime__select"
            value={value}
            onChange={(event) => {
              const id = event.currentTarget.value;
              if (!id) return;
              setChosen(id);
              chime.play(id, effective);
            }}
          >
            {chime.options.map((option) => (
              <option key={option.id} value={option.id}>
                {option.label}
              </option>
            ))}
            <option value="off">Off</option>
          </select>
          <button
            type="button"
            className="settings-icon-button"
            aria-label="Preview chime"
            disabled={value === "off"}
            onClick={() => chime.play(value, effective)}
          >
            <Play size={12} aria-hidden />
          </button>
        </span>
      </div>
    </Section>
  );
}

function GeneralSection({ loginItem }: { loginItem: LoginItemApi }) {
  const [autoStart, setAutoStart] = useAtom(autoStartAtom);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let current = true;
    void refreshLoginItem(loginItem, setAutoStart, () => current);
    return () => {
      current = false;
    };
  }, [loginItem, setAutoStart]);
  return (
    <Section title="General" icon={Settings2}>
      <SettingSwitchRow
        title="Launch at startup"
        description="Start Nolu automatically when you log in"
        accessibleName="Launch at startup"
        selected={autoStart}
        disabled={busy}
        onChange={(next) => void changeLoginItem(loginItem, next, autoStart, setAutoStart, setBusy)}
      />
    </Section>
  );
}

function Footer({ readVersion }: { readVersion: () => Promise<string> }) {
  const [version, setVersion] = useState("0.0.0");
  const [result, setResult] = useState<"up-to-date" | null>(null);
  const { performCheck, status } = useUpdateCheck();
  useEffect(() => {
    let current = true;
    readVersion().then(
      (text) => current && setVersion(text),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [readVersion]);
  const checking = status === "checking";
  return (
    <footer className="settings-footer">
      <Info size={12} aria-hidden />
      <span>Nolu v{version}</span>
      <span aria-hidden>·</span>
      <button
        type="button"
        className="settings-footer__check"
        disabled={checking}
        onClick={() => {
          setResult(null);
          void performCheck().then((answer) =>
            setResult(answer === "up-to-date" ? "up-to-date" : null),
          );
        }}
      >
        <RefreshCw size={12} aria-hidden className={checking ? "settings-spin" : undefined} />
        {checking ? "Checking..." : "Check for updates"}
      </button>
      {result === "up-to-date" ? <span className="settings-footer__ok">Up to date</span> : null}
      {status === "error" ? (
        <span className="settings-footer__error">Update check failed</span>
      ) : null}
    </footer>
  );
}

export function SettingsPage({
  chime,
  loginItem = shellLoginItem,
  readVersion = getVersion,
  baseSummary,
  battery,
  shortcuts,
}: SettingsPageProps) {
  return (
    <div className="settings-page">
      <h1 className="page__title">Settings</h1>
      {baseSummary}
      {battery}
      <AudioSection chime={chime} />
      <GeneralSection loginItem={loginItem} />
      {shortcuts}
      <Footer readVersion={readVersion} />
    </div>
  );
}
