// Finds the command names a source file calls, so a test can hold them
// against the declared contract.

// invoke / invokePlugin / invokeCommand with a literal first argument.
const CALL = /\b(?:invoke|invokePlugin|invokeCommand)\s*(?:<[^>()]*>)?\(\s*["'`]([^"'`$]+)["'`]/g;
// Any literal shell command, wherever it is written.
const PLUGIN_LITERAL = /["'`](plugin:[a-z_]+\|[a-z_]+)["'`]/g;
// The window wrapper's own calls: this.call("op") calls plugin:window|op.
const WINDOW_OP = /\bthis\.call\s*(?:<[^>()]*>)?\(\s*"([a-z_]+)"/g;

/** Command names (program and "plugin:<name>|<op>") that text calls. */
export function commandsNamedIn(text: string, options: { windowOps?: boolean } = {}): string[] {
  const found = new Set<string>();
  for (const m of text.matchAll(CALL)) found.add(m[1]);
  for (const m of text.matchAll(PLUGIN_LITERAL)) found.add(m[1]);
  if (options.windowOps)
    for (const m of text.matchAll(WINDOW_OP)) found.add(`plugin:window|${m[1]}`);
  return [...found];
}

/** The names in used that declared lacks, sorted. */
export function undeclared(used: Iterable<string>, declared: Iterable<string>): string[] {
  const known = new Set(declared);
  return [...new Set(used)].filter((name) => !known.has(name)).sort();
}

/** Whether text writes a shell command as a raw "plugin:..." string. */
export function hasRawPluginCommand(text: string): boolean {
  return new RegExp(PLUGIN_LITERAL.source).test(text);
}
