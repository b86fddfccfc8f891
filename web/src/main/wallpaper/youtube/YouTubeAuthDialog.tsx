// The sign-in question of a YouTube wallpaper, shown by the main window's root
// while one waits.
import { useAtomValue, useSetAtom } from "jotai";
import { trailStep } from "../../../shared/youtube/trail";
import { ConfirmDialog } from "../../dialogs/ConfirmDialog";
import { youTubeAuthPromptAtom } from "./auth";

export function YouTubeAuthDialog() {
  const prompt = useAtomValue(youTubeAuthPromptAtom);
  const setPrompt = useSetAtom(youTubeAuthPromptAtom);
  return (
    <ConfirmDialog
      open={prompt !== null}
      title="YouTube にログイン"
      message={
        <span style={{ whiteSpace: "pre-line" }}>
          {
            "YouTube 壁紙を再生するにはログインが必要です。\n\n「ログイン」を押すと YouTube のページが開きます。\nログイン後、ウィンドウを閉じると自動で壁紙を再試行します。"
          }
        </span>
      }
      confirmLabel="ログイン"
      cancelLabel="キャンセル"
      onConfirm={() => {
        if (!prompt) return;
        trailStep("ConfirmDialog.onConfirm", { videoId: prompt.videoId });
        prompt.resolve();
        setPrompt(null);
      }}
      onCancel={() => {
        if (!prompt) return;
        trailStep("ConfirmDialog.onCancel", { videoId: prompt.videoId });
        prompt.reject();
        setPrompt(null);
      }}
    />
  );
}
