import { mount } from "../shared/mount";
import { OverlayWindow } from "./OverlayWindow";

mount(<OverlayWindow />);
