// Sizes and positions in logical points (what the shell and GTK use) and in
// physical pixels (logical times the monitor's scale factor, rounded).

export class LogicalSize {
  readonly type = "Logical";
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}

  toPhysical(scaleFactor: number): PhysicalSize {
    checkScale(scaleFactor);
    return new PhysicalSize(
      Math.round(this.width * scaleFactor),
      Math.round(this.height * scaleFactor),
    );
  }

  toLogical(): LogicalSize {
    return this;
  }
}

export class PhysicalSize {
  readonly type = "Physical";
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}

  toLogical(scaleFactor: number): LogicalSize {
    checkScale(scaleFactor);
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
  }

  toPhysical(): PhysicalSize {
    return this;
  }
}

export class LogicalPosition {
  readonly type = "Logical";
  constructor(
    readonly x: number,
    readonly y: number,
  ) {}

  toPhysical(scaleFactor: number): PhysicalPosition {
    checkScale(scaleFactor);
    return new PhysicalPosition(Math.round(this.x * scaleFactor), Math.round(this.y * scaleFactor));
  }

  toLogical(): LogicalPosition {
    return this;
  }
}

export class PhysicalPosition {
  readonly type = "Physical";
  constructor(
    readonly x: number,
    readonly y: number,
  ) {}

  toLogical(scaleFactor: number): LogicalPosition {
    checkScale(scaleFactor);
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
  }

  toPhysical(): PhysicalPosition {
    return this;
  }
}

export type AnySize = LogicalSize | PhysicalSize;
export type AnyPosition = LogicalPosition | PhysicalPosition;

function checkScale(scaleFactor: number): void {
  if (!(scaleFactor > 0) || !Number.isFinite(scaleFactor))
    throw new RangeError(`invalid scale factor ${scaleFactor}`);
}
