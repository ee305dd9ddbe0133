// The sidebar's resize drag as a pure state machine, so the component only
// applies the widths it is told to show.

export const SIDEBAR_MAX_WIDTH = 208;
export const SIDEBAR_MIN_WIDTH = 100;
export const SIDEBAR_COLLAPSED_WIDTH = 56;

export interface SidebarDrag {
  startX: number;
  startWidth: number;
  collapsed: boolean;
  animating: boolean;
  shown: number | null;
}

export type SidebarDragStep =
  | { kind: "ignore" }
  | { kind: "show"; width: number }
  | { kind: "animateCollapse" };

export function startSidebarDrag(x: number, width: number): SidebarDrag {
  return { startX: x, startWidth: width, collapsed: width < SIDEBAR_MIN_WIDTH, animating: false, shown: null };
}

export function moveSidebarDrag(drag: SidebarDrag, x: number): { drag: SidebarDrag; step: SidebarDragStep } {
  const target = drag.startWidth + (x - drag.startX);
  const width = Math.min(target, SIDEBAR_MAX_WIDTH);
  const inCollapseZone = target < SIDEBAR_MIN_WIDTH;
  const show = () => ({
    drag: { ...drag, collapsed: false, animating: false, shown: width },
    step: { kind: "show", width } as const,
  });
  if (drag.animating || drag.collapsed) return inCollapseZone ? { drag, step: { kind: "ignore" } } : show();
  if (inCollapseZone) {
    return {
      drag: { ...drag, collapsed: true, animating: true, shown: SIDEBAR_COLLAPSED_WIDTH },
      step: { kind: "animateCollapse" },
    };
  }
  return show();
}

export function endSidebarAnimation(drag: SidebarDrag): SidebarDrag {
  return drag.animating ? { ...drag, animating: false } : drag;
}

/** What releasing the handle commits; a collapse keeps the stored width. */
export function commitSidebarDrag(drag: SidebarDrag): { collapsed: true } | { collapsed: false; width: number } {
  const last = drag.shown ?? drag.startWidth;
  if (last < SIDEBAR_MIN_WIDTH) return { collapsed: true };
  return { collapsed: false, width: Math.min(Math.max(last, SIDEBAR_MIN_WIDTH), SIDEBAR_MAX_WIDTH) };
}
