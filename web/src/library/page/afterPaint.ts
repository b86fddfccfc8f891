// Work that can wait until the frame now being prepared is on screen: a new
// list of cards paints first, and the media work its cards start (a clip's
// pipeline made or torn down costs milliseconds each) follows. The jobs queued
// before a frame run together in one task after it.

/** Runs the job after the next painted frame; the answer cancels it. */
export type AfterPaint = (job: () => void) => () => void;

let queued: (() => void)[] = [];

export const afterPaint: AfterPaint = (job) => {
  let live = true;
  if (queued.length === 0) {
    // A frame's callbacks come before its painting: a task queued from one
    // runs once that frame is done. Jobs queued meanwhile wait for the next.
    requestAnimationFrame(() => {
      const jobs = queued;
      queued = [];
      setTimeout(() => jobs.forEach((run) => run()), 0);
    });
  }
  queued.push(() => {
    if (live) job();
  });
  return () => {
    live = false;
  };
};
