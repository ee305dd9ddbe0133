import { toast, type HeroUIToastOptions } from "@heroui/react";
import type { ReactNode } from "react";

export type ToastColor = "success" | "danger" | "warning" | "info";

export interface ToastRequest extends Omit<HeroUIToastOptions, "variant" | "description"> {
  title: ReactNode;
  description?: ReactNode;
  color?: ToastColor | string;
}

const VARIANT_OF: Record<string, "success" | "danger" | "warning"> = {
  success: "success",
  danger: "danger",
  warning: "warning",
};

export function toastVariantOf(color: string | undefined): "success" | "danger" | "warning" | "accent" {
  return (color !== undefined && VARIANT_OF[color]) || "accent";
}

// Puts one toast on the application's queue and answers its key.
export function showToast({ title, description, color, ...options }: ToastRequest): string {
  const hasDescription = description !== undefined && description !== null && description !== "";
  const content = (
    <span>
      {title}
      {hasDescription && <span className="block text-xs text-muted">{description}</span>}
    </span>
  );
  return toast(content, { ...options, variant: toastVariantOf(color) });
}
