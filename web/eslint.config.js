import js from "@eslint/js";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist", "dist-test", "node_modules", "src/shared/ipc/contract.gen.ts"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      // Hooks keep the latest callback in a ref written during render, and a
      // few effects reset local state when their input changes: both on
      // purpose, so these two compiler-oriented rules stay off.
      "react-hooks/refs": "off",
      "react-hooks/set-state-in-effect": "off",
      // A leading underscore marks an argument kept for its position; a
      // destructured name beside a rest element only leaves it out.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", ignoreRestSiblings: true },
      ],
    },
  },
  {
    files: ["*.ts", "scripts/**"],
    languageOptions: { globals: { ...globals.node } },
  },
);
