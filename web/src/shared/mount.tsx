// Mounts a page's root component into its #root element.
import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";

export function mount(node: ReactNode): void {
  const el = document.getElementById("root");
  if (!el) throw new Error("page has no #root element");
  createRoot(el).render(<StrictMode>{node}</StrictMode>);
}
