// Puts a video on the desktop through the main page's test hooks, from a clip
// made into the cache first, so no server is needed. Leaves the main window
// current.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { appDataDir } from '../lib/app.mjs';
import { makeClip } from '../lib/media.mjs';

const VIDEO_ID = 'cached-meadow';

// Call before the app starts: the cache is looked at when the video is chosen.
export function cacheClip() {
  const dir = path.join(appDataDir(), 'videos');
  fs.mkdirSync(dir, { recursive: true });
  makeClip(path.join(dir, `${VIDEO_ID}__macos__hevc.mp4`), { seconds: 4 });
}

export async function playCachedClip(app) {
  await app.switchToWindow('main');
  await app.waitForBridge();
  const video = {
    id: VIDEO_ID, title: 'Meadow', description: '', filePath: '', wallpaperPath: '', audioWallpaperPath: '',
    previewPath: '', hoverPreviewPath: '', thumbnailPath: '', duration: 4, hasAudio: false, place: '', moods: [],
    timeOfDay: '', quality: '', popularity: 0, trendingScore: 0, downloads: 0, createdAt: '', sizeBytes: 0,
  };
  const started = await app.executeAsync(`
    const [video, done] = arguments;
    const wait = () => window.__NOLU_TEST__ ? window.__NOLU_TEST__.setWallpaperVideo(video).then(done, (e) => done(String(e)))
      : setTimeout(wait, 50);
    wait();`, [video], 60000);
  assert.equal(started.wallpaperActive, true, JSON.stringify(started));
}
