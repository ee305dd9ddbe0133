import { Input, TextArea as LibraryTextArea } from "@heroui/react";
import type { ComponentProps } from "react";

// Field texts are identifiers and data: the webview must not correct or capitalise them.
export function TextInput(props: ComponentProps<typeof Input>) {
  return <Input autoCorrect="off" autoCapitalize="off" {...props} />;
}

export function TextArea(props: ComponentProps<typeof LibraryTextArea>) {
  return <LibraryTextArea autoCorrect="off" autoCapitalize="off" {...props} />;
}

export const MONO_TEXT_CLASS = "font-mono text-sm leading-5";
export const SANS_TEXT_CLASS = "font-sans text-sm leading-5";
