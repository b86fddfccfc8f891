import type { SVGProps } from "react";

/** YouTube's play-button mark, drawn like the line icons beside it. */
export function YouTubeIcon({
  size = 24,
  strokeWidth = 2,
  ...rest
}: SVGProps<SVGSVGElement> & { size?: number | string }) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      {...rest}
    >
      <path d="M2.5 8.2c.15-1.7 1.45-3 3.15-3.1C7.7 5 9.8 5 12 5s4.3 0 6.35.1c1.7.1 3 1.4 3.15 3.1.13 1.25.2 2.5.2 3.8s-.07 2.55-.2 3.8c-.15 1.7-1.45 3-3.15 3.1C16.3 19 14.2 19 12 19s-4.3 0-6.35-.1c-1.7-.1-3-1.4-3.15-3.1C2.37 14.55 2.3 13.3 2.3 12s.07-2.55.2-3.8Z" />
      <path d="m10 9 5 3-5 3Z" />
    </svg>
  );
}
