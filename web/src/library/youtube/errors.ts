/** YouTube refuses to embed this video (age restriction or the owner's choice). */
export class YouTubeRestrictedError extends Error {
  constructor(readonly videoId: string) {
    super(`Video ${videoId} is age-restricted or embedding is disabled`);
    this.name = "YouTubeRestrictedError";
  }
}
