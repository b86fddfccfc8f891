// The battery rules for the main window's life: mounted once by the root.
import { useAtomValue, useStore } from "jotai";
import { useEffect, useState } from "react";
import { isInAppShell } from "../../shared/settings/storage";
import { usePowerSource } from "../../shared/usePowerSource";
import { muteFlagAtom, volumeAtom } from "../playback/state";
import { wallpaperActiveAtom } from "../wallpaper/state";
import { BatteryController } from "./BatteryController";
import { batteryBehaviorAtom, batteryMuteAtom, powerSourceAtom } from "./settings";

export function useBatteryBehavior(): void {
  const store = useStore();
  const [controller] = useState(() => new BatteryController(store));
  const power = usePowerSource();
  const behavior = useAtomValue(batteryBehaviorAtom);
  const batteryMute = useAtomValue(batteryMuteAtom);
  const wallpaperActive = useAtomValue(wallpaperActiveAtom);
  const volume = useAtomValue(volumeAtom);
  const muteFlag = useAtomValue(muteFlagAtom);

  useEffect(() => store.set(powerSourceAtom, power), [store, power]);

  useEffect(() => {
    if (!isInAppShell()) return;
    void controller.applyVisibility({ power, behavior, wallpaperActive });
  }, [controller, power, behavior, wallpaperActive]);

  useEffect(() => {
    if (!isInAppShell() || !wallpaperActive) return;
    void controller.applyAudio({ power, batteryMute, volume, muteFlag });
  }, [controller, power, batteryMute, wallpaperActive, volume, muteFlag]);
}
