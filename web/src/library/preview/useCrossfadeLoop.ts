import { useEffect, useReducer, useRef, type RefObject } from "react";
import {
  CrossfadeLoop,
  DEFAULT_FADE_SECONDS,
  type LoopClock,
  type LoopVideo,
} from "./crossfadeLoop";

export interface CrossfadeLoopInput {
  loopAt?: number;
  fadeDuration?: number;
  enabled: boolean;
  clock?: LoopClock;
}

/** The seamless loop over two video elements; one loop per use, for the life of the component. */
export function useCrossfadeLoop(
  first: RefObject<LoopVideo | null>,
  second: RefObject<LoopVideo | null>,
  { loopAt, fadeDuration = DEFAULT_FADE_SECONDS, enabled, clock }: CrossfadeLoopInput,
) {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const loopRef = useRef<CrossfadeLoop | null>(null);
  if (loopRef.current === null) {
    loopRef.current = new CrossfadeLoop(() => [first.current, second.current], clock, rerender);
  }
  const loop = loopRef.current;
  loop.configure({ loopAt, fadeDuration });

  useEffect(() => {
    loop.setEnabled(enabled);
  }, [loop, enabled]);
  useEffect(() => () => loop.setEnabled(false), [loop]);

  return {
    fading: loop.fading,
    reset: () => loop.reset(),
    frontIndex: loop.frontIndex,
    crossfading: loop.isCrossfading,
    loop,
  };
}
