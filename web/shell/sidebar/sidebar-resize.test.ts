import { describe, expect, it } from "vitest";
import { commitSidebarDrag, endSidebarAnimation, moveSidebarDrag, type SidebarDrag, startSidebarDrag } from "./sidebar-resize";

function drag(startWidth: number, moves: number[], options: { animationEnds?: boolean } = {}) {
  let state: SidebarDrag = startSidebarDrag(0, startWidth);
  const steps = moves.map((x) => {
    const next = moveSidebarDrag(state, x);
    state = options.animationEnds ? endSidebarAnimation(next.drag) : next.drag;
    return next.step.kind === "show" ? next.step.width : next.step.kind;
  });
  return { steps, commit: commitSidebarDrag(state) };
}

describe("resizing the sidebar", () => {
  it.each([
    ["from 208 to the left collapses below 100 and keeps the stored width", 208, [-50, -120], ["158", "animateCollapse"], { collapsed: true }],
    ["from collapsed past 100 widens at once and stores the width", 56, [20, 94], ["ignore", "150"], { collapsed: false, width: 150 }],
    ["beyond 208 stops at 208", 150, [200], ["208"], { collapsed: false, width: 208 }],
    ["a drag that never moved keeps the collapsed state", 56, [], [], { collapsed: true }],
    ["a drag that never moved keeps the width", 180, [], [], { collapsed: false, width: 180 }],
    ["moving out of the zone during the animation shows the width at once", 208, [-120, -60], ["animateCollapse", "148"], { collapsed: false, width: 148 }],
    ["moves inside the zone during the animation are ignored", 208, [-120, -150], ["animateCollapse", "ignore"], { collapsed: true }],
  ])("%s", (_name, start, moves, steps, commit) => {
    const result = drag(start, moves);
    expect(result.steps.map(String)).toEqual(steps);
    expect(result.commit).toEqual(commit);
  });

  it("a collapsed drag stays at 56 inside the zone after the animation ended", () => {
    const result = drag(208, [-120, -130, -140], { animationEnds: true });
    expect(result.steps).toEqual(["animateCollapse", "ignore", "ignore"]);
    expect(result.commit).toEqual({ collapsed: true });
  });
});
