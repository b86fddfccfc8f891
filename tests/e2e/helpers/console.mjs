// A page's console lines, kept in the page from the moment asked, for the
// report of a failure.
export async function captureConsole(app, label) {
  await app.switchToWindow(label);
  await app.execute(`
    if (!window.__log) {
      window.__log = [];
      for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
        const original = console[level].bind(console);
        console[level] = (...args) => {
          window.__log.push([new Date().toISOString().slice(11, 23), level, args.map((a) => {
            if (typeof a === 'string') return a;
            try { return a instanceof Error ? String(a) : JSON.stringify(a); } catch { return String(a); }
          }).join(' ')].join(' '));
          original(...args);
        };
      }
    }`);
}

export async function consoleOf(app, label) {
  await app.switchToWindow(label);
  return app.execute('return (window.__log || []).join("\\n")');
}
