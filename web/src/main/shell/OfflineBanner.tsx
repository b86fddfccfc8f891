import { WifiOff } from "lucide-react";

export function OfflineBanner() {
  return (
    <div className="offline-banner" role="status" aria-live="polite">
      <WifiOff size={14} aria-hidden />
      <span>No internet connection</span>
    </div>
  );
}
