// Shown by the catalog pages in place of their content while the last load
// failed.
import { useAtomValue, useSetAtom } from "jotai";
import { CircleExclamationPoint, RefreshCw } from "lucide-react";
import { catalogErrorAtom, catalogLoadingAtom, retryCatalogAtom } from "./state";
import "./catalog.css";

export function CatalogErrorView() {
  const error = useAtomValue(catalogErrorAtom);
  const loading = useAtomValue(catalogLoadingAtom);
  const retry = useSetAtom(retryCatalogAtom);
  if (error === null) return null;
  return (
    <div className="catalog-error" role="alert">
      <CircleExclamationPoint className="catalog-error__icon" size={32} aria-hidden />
      <h2 className="catalog-error__title">Couldn't load videos</h2>
      <p className="catalog-error__text">{error}</p>
      <button
        type="button"
        className="btn btn--small btn--subdued catalog-error__retry"
        disabled={loading}
        onClick={() => retry()}
      >
        <RefreshCw size={14} aria-hidden data-spinning={loading || undefined} />
        {loading ? "Loading..." : "Retry"}
      </button>
    </div>
  );
}
