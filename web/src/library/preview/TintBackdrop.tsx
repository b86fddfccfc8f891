import { TintSettings } from "./tint";
import { useThumbnailTint } from "./useThumbnailTint";
import "./preview.css";

/** A soft glow of the thumbnail's colour over the whole modal layer. */
export function TintBackdrop({ thumbnailUrl }: { thumbnailUrl: string | null | undefined }) {
  const tint = useThumbnailTint(thumbnailUrl);
  if (!tint)
    return (
      <div
        className="tint-backdrop"
        data-testid="tint-backdrop"
        style={{ opacity: 0 }}
        aria-hidden
      />
    );
  return (
    // A new tint is a new layer with its own fade-in.
    <div
      key={tint.tint}
      className="tint-backdrop tint-backdrop--shown"
      data-testid="tint-backdrop"
      data-tint={tint.tint}
      aria-hidden
      style={{
        background: `radial-gradient(ellipse at center, ${tint.tint} 0%, transparent ${TintSettings.gradientSize}%)`,
        mixBlendMode: TintSettings.blendMode,
        opacity: TintSettings.opacity,
      }}
    />
  );
}
