import { useEffect, useRef } from "react";
import { markerAt, type Marker } from "./report";

export const ANNOTATOR_HINT = "Click on the screenshot to mark where the issue is";

function drawMarker(context: CanvasRenderingContext2D, { x, y }: Marker): void {
  context.beginPath();
  context.arc(x, y, 40, 0, Math.PI * 2);
  context.strokeStyle = "#ef4444";
  context.lineWidth = 4;
  context.stroke();
  context.beginPath();
  context.arc(x, y, 38, 0, Math.PI * 2);
  context.strokeStyle = "rgba(239, 68, 68, 0.3)";
  context.lineWidth = 2;
  context.stroke();
}

export interface ScreenshotAnnotatorProps {
  screenshotUrl: string;
  markers: Marker[];
  onMarkersChange: (markers: Marker[]) => void;
  onAnnotatedBlob: (blob: Blob) => void;
}

/** Draws the picture at its own resolution with the markers on it, and reports each annotated PNG. */
export function ScreenshotAnnotator({ screenshotUrl, markers, onMarkersChange, onAnnotatedBlob }: ScreenshotAnnotatorProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const imageRef = useRef<HTMLImageElement | null>(null);
  const onBlob = useRef(onAnnotatedBlob);
  onBlob.current = onAnnotatedBlob;

  const redraw = (image: HTMLImageElement, list: Marker[]) => {
    const canvas = canvasRef.current;
    const context = canvas?.getContext("2d");
    if (!canvas || !context) return;
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.drawImage(image, 0, 0);
    list.forEach((marker) => drawMarker(context, marker));
    canvas.toBlob((blob) => blob && onBlob.current(blob), "image/png");
  };

  useEffect(() => {
    const image = new Image();
    image.onload = () => {
      const canvas = canvasRef.current;
      if (!canvas) return;
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      imageRef.current = image;
      redraw(image, markers);
    };
    image.src = screenshotUrl;
    return () => {
      image.onload = null;
      imageRef.current = null;
    };
    // Markers are drawn by the effect below once the picture is in.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [screenshotUrl]);

  useEffect(() => {
    if (imageRef.current) redraw(imageRef.current, markers);
  }, [markers]);

  return (
    <div className="flex flex-col items-center gap-1">
      <canvas
        ref={canvasRef}
        className="max-h-[400px] max-w-full cursor-crosshair rounded-md border border-border object-contain"
        data-testid="bug-report-screenshot"
        onClick={(event) => {
          const canvas = event.currentTarget;
          const rect = canvas.getBoundingClientRect();
          if (!rect.width || !rect.height) return;
          const marker = markerAt(event, { left: rect.left, top: rect.top, displayedWidth: rect.width, displayedHeight: rect.height, width: canvas.width, height: canvas.height });
          onMarkersChange([...markers, marker]);
        }}
      />
      <p className="text-xs text-muted">{ANNOTATOR_HINT}</p>
    </div>
  );
}
