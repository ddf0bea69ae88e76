// Canonical text of a JSON value: its JSON text with the keys of every object in ascending
// order (arrays keep theirs). Two settings records are the same when their canonical texts are.

function sorted(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sorted);
  if (typeof value === "object" && value !== null) {
    const source = value as Record<string, unknown>;
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(source).sort()) out[key] = sorted(source[key]);
    return out;
  }
  return value;
}

export function canonicalText(value: unknown): string {
  return JSON.stringify(sorted(value)) ?? "";
}
