// Which open modal owns the keyboard: the one opened last.
import { atom, useAtomValue, useSetAtom } from "jotai";
import { useEffect, useId } from "react";

export const modalStackAtom = atom<readonly string[]>([]);

/** Whether this modal is the topmost open one. */
export function useModalStack(isOpen: boolean): boolean {
  const id = useId();
  const stack = useAtomValue(modalStackAtom);
  const setStack = useSetAtom(modalStackAtom);
  useEffect(() => {
    if (!isOpen) return;
    setStack((ids) => (ids.includes(id) ? ids : [...ids, id]));
    return () => setStack((ids) => ids.filter((other) => other !== id));
  }, [isOpen, id, setStack]);
  return stack.length > 0 && stack[stack.length - 1] === id;
}
