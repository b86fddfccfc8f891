// The settings section for running on battery.
import { useAtom } from "jotai";
import { Battery, Play, PowerOff } from "lucide-react";
import {
  batteryBehaviorAtom,
  batteryMuteAtom,
  type BatteryBehavior,
} from "../main/battery/settings";
import { OptionSelect, type SelectOption } from "./OptionSelect";
import { Section } from "./SettingsPage";
import { SettingSwitchRow } from "./SettingSwitchRow";

const behaviorOptions: readonly SelectOption<BatteryBehavior>[] = [
  {
    value: "off",
    label: "Turn off wallpaper",
    description: "Hide the wallpaper entirely until back on AC power",
    icon: <PowerOff size={16} aria-hidden />,
  },
  {
    value: "continue",
    label: "Keep playing",
    description: "Don't change anything on battery",
    icon: <Play size={16} aria-hidden />,
  },
];

export function BatterySection() {
  const [behavior, setBehavior] = useAtom(batteryBehaviorAtom);
  const [mute, setMute] = useAtom(batteryMuteAtom);
  return (
    <Section title="Battery" icon={Battery}>
      <div className="setting-row">
        <span className="setting-row__text">
          <span className="setting-row__title">When running on battery</span>
          <span className="setting-row__description">Save power when the laptop is unplugged</span>
        </span>
        <OptionSelect
          ariaLabel="Battery behavior"
          value={behavior}
          options={behaviorOptions}
          placeholder="Select behavior"
          minWidthRem={10}
          onChange={setBehavior}
        />
      </div>
      <SettingSwitchRow
        title="Mute audio on battery"
        description="Silence wallpaper audio while unplugged"
        selected={mute}
        onChange={setMute}
        accessibleName="Mute audio on battery"
      />
    </Section>
  );
}
