// The page's keyboard shortcuts: history, selection and keyframe marks. Command (⌘) and Control
// act alike. Text fields keep their own keys (the caller checks where the key was pressed).

import type { TableModel } from "../model/table";

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

/** Carries out the shortcut for a key press; false when the key is not one. */
export function shortcut(model: TableModel, e: KeyLike): boolean {
  const command = e.ctrlKey || e.metaKey;
  const plain = !command && !e.altKey;
  const key = e.key.toLowerCase();
  if (command && key === "z") e.shiftKey ? model.redo() : model.undo();
  else if (command && key === "y") model.redo();
  else if (command && key === "a") model.selectAll();
  else if (plain && e.key === "Escape") model.select(model.selected);
  else if (plain && !e.shiftKey && key === "k") model.toggleKey(model.selected);
  else return false;
  return true;
}
